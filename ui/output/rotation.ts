// A rotation is degrees clockwise, always one of 0, 90, 180, 270; null means "not decided"
// and counts as 0 wherever a rotation is applied.
export type Rotation = 0 | 90 | 180 | 270;

/** Nearest multiple of 90, halves rounded toward positive infinity (Math.round's rule). */
function nearestRightAngle(degrees: number): number {
  return Math.round(degrees / 90) * 90;
}

export function normalizeRotation(degrees: number | null | undefined): Rotation {
  if (typeof degrees !== 'number' || !Number.isFinite(degrees)) return 0;
  // The second remainder also turns -0 into 0.
  return (((nearestRightAngle(degrees) % 360) + 360) % 360) as Rotation;
}

// Beyond this distance from a right angle the page is askew, not turned.
const MAX_SKEW = 15;

/** The turn that brings a page's text upright, from the angle at which the text runs. */
export function rotationFromPageAngle(angle: number | null | undefined): Rotation {
  if (typeof angle !== 'number' || !Number.isFinite(angle)) return 0;
  const nearest = nearestRightAngle(angle);
  if (Math.abs(angle - nearest) > MAX_SKEW) return 0;
  return normalizeRotation(-nearest);
}
