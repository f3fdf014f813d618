// Tones as heard: where the sound of a recording starts and ends, and the
// lengths of the square-wave tones it holds, found from the wave's own edges.
// A tone's frequency is what the PC's timer makes of it (1193180 div f); the
// phase runs on from tone to tone, so the edge that straddles two tones says
// where one gives way to the next, to a fraction of a sample.

const kTimerHz = 1193180;

// The frequency the timer makes for `frequency`.
export const timerFrequency = (frequency) => kTimerHz / Math.floor(kTimerHz / frequency);

// The sound in `samples`: the first and last sample louder than a quarter
// of the loudest, and the longest quiet stretch between them (in samples)
// and where it begins, or null when all is silence.
export function soundSpan(samples) {
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  if (peak === 0) return null;
  const loud = peak / 4;
  let first = -1;
  let last = -1;
  let longestQuiet = 0;
  let quietAt = 0;
  for (let i = 0; i < samples.length; i += 1) {
    if (Math.abs(samples[i]) <= loud) continue;
    if (first < 0) {
      first = i;
    } else if (i - last - 1 > longestQuiet) {
      longestQuiet = i - last - 1;
      quietAt = last + 1;
    }
    last = i;
  }
  return { first, last, longestQuiet, quietAt, peak };
}

// The instants (in samples, between two samples) where the wave crosses
// zero from one loud side to the other, within [from, to].
function crossings(samples, from, to, loud) {
  const found = [];
  let side = 0;
  let lastAt = from;
  for (let i = from; i <= to; i += 1) {
    const s = samples[i];
    const now = s > loud ? 1 : s < -loud ? -1 : 0;
    if (now === 0) continue;
    if (side !== 0 && now !== side) {
      // Between the last sample on the old side and this one, where the
      // line between the two samples around zero crosses it.
      let k = lastAt;
      while (k + 1 < i && Math.sign(samples[k + 1]) === side) k += 1;
      const a = samples[k];
      const b = samples[k + 1];
      found.push(k + (a === b ? 0.5 : a / (a - b)));
    }
    side = now;
    lastAt = i;
  }
  return found;
}

// The least-squares line through the points (index, at) whose slope is
// `slope`: its value at index 0.
function offsetWithSlope(points, slope) {
  let sum = 0;
  for (const [index, at] of points) sum += at - index * slope;
  return sum / points.length;
}

// The lengths in milliseconds of the tones of `frequencies`, played back to
// back in that order, in `samples` at `rate`: the first from the start of
// the sound, the last to its end. Tones lost whole at the start count 0.
export function toneLengths(samples, rate, frequencies) {
  const span = soundSpan(samples);
  if (!span) return frequencies.map(() => 0);
  const edges = crossings(samples, span.first, span.last, span.peak / 4);
  const half = frequencies.map((f) => rate / (2 * timerFrequency(f)));

  // Every gap between two edges given to a tone, in order, each tone at
  // least one gap after the first heard, so that the gaps differ least
  // from their tones' half periods (tones lost at the start have none).
  const gaps = edges.slice(1).map((at, i) => at - edges[i]);
  const tones = half.length;
  const cost = gaps.map(() => new Float64Array(tones).fill(Infinity));
  const from = gaps.map(() => new Int32Array(tones));
  for (let t = 0; t < tones; t += 1) cost[0][t] = (gaps[0] - half[t]) ** 2;
  for (let g = 1; g < gaps.length; g += 1) {
    for (let t = 0; t < tones; t += 1) {
      const stay = cost[g - 1][t];
      const next = t > 0 ? cost[g - 1][t - 1] : Infinity;
      from[g][t] = stay <= next ? t : t - 1;
      cost[g][t] = Math.min(stay, next) + (gaps[g] - half[t]) ** 2;
    }
  }
  const toneOf = new Int32Array(gaps.length);
  toneOf[gaps.length - 1] = tones - 1;
  for (let g = gaps.length - 1; g > 0; g -= 1) toneOf[g - 1] = from[g][toneOf[g]];

  // The edges of each tone (both ends of the gaps given to it), as (edge
  // number, instant), less two at either end, where a gap may have been
  // given to the wrong one of two tones; where two tones meet, the instant
  // at which the phase the one's edges give equals the other's.
  const edgesOf = half.map(() => new Map());
  toneOf.forEach((t, g) => {
    edgesOf[t].set(g, edges[g]).set(g + 1, edges[g + 1]);
  });
  const inner = (edgeMap) => {
    const points = [...edgeMap];
    return points.length > 8 ? points.slice(2, -2) : points;
  };
  const heard = [];
  for (let t = 0; t < tones; t += 1) if (edgesOf[t].size) heard.push(t);
  const bounds = [span.first];
  for (let n = 0; n + 1 < heard.length; n += 1) {
    const [i, j] = [heard[n], heard[n + 1]];
    // Edge k of tone i falls at a + k h_i, of tone j at b + k h_j; the two
    // meet where (x - a) / h_i = (x - b) / h_j.
    const a = offsetWithSlope(inner(edgesOf[i]), half[i]);
    const b = offsetWithSlope(inner(edgesOf[j]), half[j]);
    bounds.push((a * half[j] - b * half[i]) / (half[j] - half[i]));
  }
  bounds.push(span.last + 1);
  const lengths = frequencies.map(() => 0);
  heard.forEach((t, n) => { lengths[t] = (bounds[n + 1] - bounds[n]) * 1000 / rate; });
  return lengths;
}
