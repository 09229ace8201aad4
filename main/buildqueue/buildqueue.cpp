// The build queue command file lands here.
