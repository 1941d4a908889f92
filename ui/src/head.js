// Runs before the first paint.
