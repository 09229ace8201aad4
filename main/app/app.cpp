// The tray application lands here.
