// The storage scanner lands here.
