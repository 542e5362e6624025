// The settings file: every child element of "settings" becomes a setting
// (element name = key, element text = value), in document order.
#pragma once

// The default name is a plain path, so the file must lie loose in the assets
// folder. False when the file has no "settings" element (nothing is set).
bool LoadSettingsFile(const char* name = "::assets/settings.xml");
