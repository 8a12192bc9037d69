// Reads the simulated PC's screenshots and the site's icons: 8-bit RGB or
// RGBA PNG files, not interlaced, as its `shot` command and icongen write
// them; `alpha` is null for RGB.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

export function readPngRgb(path) {
  const file = readFileSync(path);
  let at = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      if (body[8] !== 8 || (colourType !== 2 && colourType !== 6) || body[12] !== 0) throw new Error(`${path}: not 8-bit RGB`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const bpp = colourType === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * bpp;
  const out = Buffer.alloc(width * height * 3);
  const alpha = bpp === 4 ? Buffer.alloc(width * height) : null;
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      line.copy(out, (y * width + x) * 3, x * bpp, x * bpp + 3);
      if (alpha) alpha[y * width + x] = line[x * bpp + 3];
    }
    previous = line;
  }
  return { width, height, rgb: out, alpha };
}

// How many pixels of two RGB images differ (a size that differs counts its
// extra pixels).
export function countDiffering(a, b) {
  let n = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  }
  return n + Math.abs(a.length - b.length) / 3;
}
