// The dashboard window lands here.
