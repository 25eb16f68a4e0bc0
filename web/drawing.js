// The map and the evolution chart, pixel for pixel as the window and
// groupsim-cli's pictures draw them (ui/drawing/): the same integer
// geometry and the same pixel rules of rectangles, lines and polygons.
// Loaded by the worker, which draws the map, and by the page, which draws
// the chart (its lettering in the browser's fonts).
'use strict';

const MapSide = 400;
// Below five pixels a side a cell's ring would leave too little of its colour to see.
const SmallestRingedCell = 5;

const ChartBoxWidth = 251;
const ChartBoxHeight = 352;
const ChartWidth = 220;
const ChartHeight = 350;
const PlotLeft = 10;
const PlotTop = 30;
const Baseline = ChartHeight - 20;
const PlotRight = ChartWidth - 10;
const ColumnWidth = 8;
const ColumnsPerPage = 25;
// The panel's 2500 agents at one pixel per 10 above the baseline.
const PopulationHeight = 250;

const Black = 0x000000;
const White = 0xffffff;
const Navy = 0x000080;

// The palettes of include/groupsim_pictures.h, as 0xRRGGBB: an empty cell, then groups 1 to 10. The
// panel's comes from the engine (groupsim_colour); the clear one stays apart for colour-blind eyes and
// in greyscale. Both ring a cell in black and draw the margin round a world that leaves one in grey.
const ClearColours = [
  0xffffff, 0x2d1e8f, 0xd1343a, 0x2aa89a, 0xefc000, 0xff55ff, 0x9900ff, 0x00ff99, 0x771155, 0xcc7700, 0x4466aa,
];
const Ring = 0x000000;
const Margin = 0xa0a0a4;

// The colours of palette `name`, 'panel' or 'clear', given the panel's as the engine has them.
function paletteColours(name, panelColours) {
  return name === 'clear' ? ClearColours.slice() : panelColours.slice();
}

// n / d rounded down, for integers of either sign.
function floorDiv(n, d) {
  return Math.floor(n / d);
}

// n / d rounded to the nearest integer, halves towards +infinity; d > 0.
function roundHalfUp(n, d) {
  return floorDiv(2 * n + d, 2 * d);
}

// An image of 0xRRGGBB pixels, drawn with the canvas's rules, clipped to its size.
class PixelImage {
  constructor(width, height, rgb) {
    this.width = width;
    this.height = height;
    this.pixels = new Uint32Array(width * height).fill(rgb);
  }

  plot(x, y, rgb) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return;
    this.pixels[y * this.width + x] = rgb;
  }

  fillSpan(y, x1, x2, rgb) {
    if (y < 0 || y >= this.height) return;
    x1 = Math.max(x1, 0);
    x2 = Math.min(x2, this.width);
    if (x1 < x2) this.pixels.fill(rgb, y * this.width + x1, y * this.width + x2);
  }

  fillRectangle(x1, y1, x2, y2, rgb) {
    for (let y = Math.max(y1, 0); y < Math.min(y2, this.height); ++y) this.fillSpan(y, x1, x2, rgb);
  }

  // Covers x1..x2-1 by y1..y2-1: a one-pixel border in the pen's colour, the inside in the brush's.
  rectangle(x1, y1, x2, y2, pen, brush) {
    if (x2 <= x1 || y2 <= y1) return;
    this.fillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1, brush);
    this.fillSpan(y1, x1, x2, pen);
    this.fillSpan(y2 - 1, x1, x2, pen);
    this.fillRectangle(x1, y1, x1 + 1, y2, pen);
    this.fillRectangle(x2 - 1, y1, x2, y2, pen);
  }

  // Leaves out its end point.
  line(fromX, fromY, toX, toY, rgb) {
    const dx = toX - fromX;
    const dy = toY - fromY;
    const alongX = Math.abs(dx) >= Math.abs(dy);
    const steps = alongX ? Math.abs(dx) : Math.abs(dy);
    for (let i = 0; i < steps; ++i) {
      if (alongX) this.plot(fromX + (dx > 0 ? i : -i), fromY + roundHalfUp(i * dy, steps), rgb);
      else this.plot(fromX + roundHalfUp(i * dx, steps), fromY + (dy > 0 ? i : -i), rgb);
    }
  }

  // Filled with the brush and outlined with the pen; `vertices` as [x, y] pairs.
  polygon(vertices, pen, brush) {
    if (vertices.length === 0) return;
    this.fillPolygon(vertices, brush);
    for (let i = 0; i < vertices.length; ++i) {
      const [fromX, fromY] = vertices[i];
      const [toX, toY] = vertices[(i + 1) % vertices.length];
      this.line(fromX, fromY, toX, toY, pen);
    }
  }

  fillPolygon(vertices, rgb) {
    const ys = vertices.map((v) => v[1]);
    const lowest = Math.min(...ys);
    const highest = Math.max(...ys);
    for (let y = Math.max(lowest, 0); y < Math.min(highest, this.height); ++y) {
      // Each edge that the row's centre line y + 0.5 crosses contributes the
      // first pixel whose centre lies on or right of the crossing.
      const crossings = [];
      for (let i = 0; i < vertices.length; ++i) {
        let p = vertices[i];
        let q = vertices[(i + 1) % vertices.length];
        if (p[1] > q[1]) [p, q] = [q, p];
        if (y < p[1] || y >= q[1]) continue;
        const dx = q[0] - p[0];
        const dy = q[1] - p[1];
        crossings.push(-floorDiv(-(2 * dy * p[0] + (2 * (y - p[1]) + 1) * dx - dy), 2 * dy));
      }
      crossings.sort((a, b) => a - b);
      for (let i = 0; i + 1 < crossings.length; i += 2) this.fillSpan(y, crossings[i], crossings[i + 1], rgb);
    }
  }

  // The pixels as RGBA bytes, for ImageData.
  rgba() {
    const bytes = new Uint8ClampedArray(this.pixels.length * 4);
    for (let i = 0; i < this.pixels.length; ++i) {
      const rgb = this.pixels[i];
      bytes[4 * i] = rgb >>> 16;
      bytes[4 * i + 1] = (rgb >>> 8) & 0xff;
      bytes[4 * i + 2] = rgb & 0xff;
      bytes[4 * i + 3] = 255;
    }
    return bytes;
  }
}

// The map box: square cells, MapSide div the longer side pixels each, or,
// for a side longer than MapSide, the fraction MapSide / side, with cell n
// starting at the first pixel at or after n times it; each cell a black ring
// round its group's colour once it has five pixels a side. A world that
// leaves pixels over is centred in them, the rest in the margin's grey.
// `cells` holds the groups column after column, 0 for an empty cell;
// `colours` is 0xRRGGBB by group (paletteColours).
function drawMap(cells, width, height, colours) {
  const side = Math.max(width, height);
  const start =
    side <= MapSide
      ? (n) => n * Math.floor(MapSide / side)
      : (n) => Math.floor((n * MapSide + side - 1) / side);
  const starts = Array.from({length: side + 1}, (_, n) => start(n));
  const worldLeft = Math.floor((MapSide - starts[width]) / 2);
  const worldTop = Math.floor((MapSide - starts[height]) / 2);
  const image = new PixelImage(MapSide, MapSide, Margin);
  image.fillRectangle(worldLeft, worldTop, worldLeft + starts[width], worldTop + starts[height], colours[0]);
  for (let X = 1; X <= width; ++X) {
    const left = worldLeft + starts[X - 1];
    const right = worldLeft + starts[X];
    if (left === right) continue;
    for (let Y = 1; Y <= height; ++Y) {
      const top = worldTop + starts[Y - 1];
      const bottom = worldTop + starts[Y];
      const colour = colours[cells[(X - 1) * height + (Y - 1)]];
      image.rectangle(left, top, right, bottom, right - left >= SmallestRingedCell ? Ring : colour, colour);
    }
  }
  return image;
}

// The chart's lettering, drawn by the page with the browser's fonts.
const ChartLabels = [
  {text: 'Evolution Process', x: ChartWidth / 2 - 50, y: 2, rgb: Navy, points: 11},
  {text: 'frequency', x: 10, y: 16, rgb: Black, points: 10},
  {text: 'Round', x: ChartWidth / 2 - 30, y: ChartHeight - 15, rgb: Black, points: 10},
];

function pointsToPixels(points) {
  return roundHalfUp(points * 96, 72);
}

// A stacked area chart of the group sizes, one column of 8 pixels a round,
// 25 rounds a page.
class EvolutionChart {
  // `colours`: 0xRRGGBB by group.
  constructor(colours) {
    this.colours = colours;
    this.image = new PixelImage(ChartBoxWidth, ChartBoxHeight, White);
  }

  // The empty chart; its background a rectangle larger than the box.
  drawFrame() {
    this.image.rectangle(0, 0, 800, 800, Black, White);
    this.drawAxes();
  }

  drawAxes() {
    this.image.line(PlotLeft, PlotTop, PlotLeft, Baseline, Black);
    this.image.line(PlotLeft, Baseline, PlotRight, Baseline, Black);
  }

  // `column`: {round, before, after}, counts indexed by group.
  drawRound(column, groupCount, population) {
    let s = column.round % ColumnsPerPage;
    if (s === 0) s = ColumnsPerPage;
    if (s === 1) {
      this.image.rectangle(PlotLeft, PlotTop, PlotRight, Baseline, White, White);
      this.drawAxes();
    }
    const x1 = (s - 1) * ColumnWidth + PlotLeft;
    const x2 = s * ColumnWidth + PlotLeft;
    const bandY = (runningSum) =>
      Baseline - PopulationHeight + Math.floor((runningSum * PopulationHeight) / population);
    let beforeSum = 0;
    let afterSum = 0;
    // From the highest group down, so that group 1 ends on the baseline.
    for (let g = groupCount; g >= 1; --g) {
      if (column.after[g] <= 0 && column.before[g] <= 0) continue;
      const topLeft = [x1, bandY(beforeSum)];
      const topRight = [x2, bandY(afterSum)];
      beforeSum += column.before[g];
      afterSum += column.after[g];
      const band = [topLeft, topRight, [x2, bandY(afterSum)], [x1, bandY(beforeSum)]];
      this.image.polygon(band, this.colours[g], this.colours[g]);
    }
  }
}

if (typeof module !== 'undefined') {
  module.exports = {drawMap, EvolutionChart, ChartLabels, pointsToPixels, paletteColours, ClearColours, Margin};
}
