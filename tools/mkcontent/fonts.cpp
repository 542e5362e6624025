// The fonts the screens load by name are the built-in font's data as files.
#include "engine/graphics/text/builtinfont.h"
#include "tools/mkcontent/output.h"

namespace mkcontent {

void MakeFonts(Output* out) {
  const std::string data(reinterpret_cast<const char*>(kBuiltInFontData), kBuiltInFontSize);
  out->Add("fonts/default.mvec", data);
  out->Add("fonts/arial_black.mvec", data);
}

}  // namespace mkcontent
