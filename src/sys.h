#pragma once

// The three services the text streams need from the operating system.
// Each platform supplies them in a file of its own; nothing else here
// touches the system.

// Reads up to size bytes from handle into buf. Returns the count read,
// 0 at the end of the data, or a negative value when the read failed.
// An interrupted read is retried, never reported, and so is one that
// finds a non-blocking handle not yet ready.
int sys_read(int handle, unsigned char* buf, int size);

// Writes up to size bytes from buf to handle. Returns the count written,
// which may be less than size, or a negative value when the write failed.
// An interrupted write is retried, never reported, and so is one that
// finds a non-blocking handle not yet ready.
int sys_write(int handle, const unsigned char* buf, int size);

// Whether handle is a character device: a terminal, a printer, a serial
// port, the null device. A handle that cannot be asked counts as not one.
bool sys_is_char_device(int handle);
