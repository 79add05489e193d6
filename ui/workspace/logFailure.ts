/** A catch handler that logs a background failure under its area's prefix and shows nothing. */
export const logFailure = (area: string) => (err: unknown) => console.error(area, err);
