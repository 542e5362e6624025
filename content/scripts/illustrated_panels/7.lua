-- Story page 7: three cells side by side, each with one line.
cellprogression = {
  initial = 'one',
  one = { nextcell = 'two' },
  two = { nextcell = 'three' },
  three = { nextcell = '' },
}
one = {
  name = 'one', bounds = { x = 0, y = 0, w = 240, h = 300 }, location = { x = 40, y = 150 },
  greyscale = 'storyboard/p7c1_grey',
  colorlayers = { order = { 'colour' }, colour = { image = 'storyboard/p7c1_colour', x = 0, y = 0 } },
  speechbubbles = {
    order = { 'line' },
    line = { sound = 'voices/voice3.ogg', image = 'storyboard/bubble', x = 20, y = 196, text = 'story7_1',
             bounds = { x = 30, y = 206, w = 180, h = 60 } },
  },
}
two = {
  name = 'two', bounds = { x = 0, y = 0, w = 240, h = 300 }, location = { x = 280, y = 150 },
  greyscale = 'storyboard/p7c2_grey',
  colorlayers = { order = { 'colour' }, colour = { image = 'storyboard/p7c2_colour', x = 0, y = 0 } },
  speechbubbles = {
    order = { 'line' },
    line = { sound = 'voices/voice4.ogg', image = 'storyboard/bubble', x = 20, y = 196, text = 'story7_2',
             bounds = { x = 30, y = 206, w = 180, h = 60 } },
  },
}
three = {
  name = 'three', bounds = { x = 0, y = 0, w = 240, h = 300 }, location = { x = 520, y = 150 },
  greyscale = 'storyboard/p7c3_grey',
  colorlayers = { order = { 'colour' }, colour = { image = 'storyboard/p7c3_colour', x = 0, y = 0 } },
  speechbubbles = {
    order = { 'line' },
    line = { sound = 'voices/voice5.ogg', image = 'storyboard/bubble', x = 20, y = 196, text = 'story7_3',
             bounds = { x = 30, y = 206, w = 180, h = 60 } },
  },
}
