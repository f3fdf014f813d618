// The WRONG answer's tone sweep as the console plays it: 440 to 740 Hz by
// 20, then 700 down to 450 by 25, and the periods of the 1193180 Hz timer
// (2048 cycles each) that each tone sounds for.
export const kTimerHz = 1193180;
export const kPeriodCycles = 2048;
export const kFrequencies = [440, 460, 480, 500, 520, 540, 560, 580, 600, 620, 640, 660, 680, 700, 720, 740,
                             700, 675, 650, 625, 600, 575, 550, 525, 500, 475, 450];
export const kPeriods = [28, 30, 31, 33, 34, 36, 37, 39, 39, 40, 42, 43, 45, 46, 48, 49,
                         46, 45, 43, 42, 39, 37, 36, 34, 33, 31, 30];

// Each tone's length in milliseconds.
export const kLengthsMs = kPeriods.map((periods) => periods * kPeriodCycles * 1000 / kTimerHz);
