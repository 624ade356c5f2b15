#pragma once

// The services the text streams need from the operating system. Each
// platform supplies them in a file of its own; nothing else here touches
// the system.

// Reads up to size bytes from handle into buf. Returns the count read, 0
// at the end of the data, or minus the system's error code (never 0) when
// the read failed. An interrupted read is retried, never reported, and so
// is one that finds a non-blocking handle not yet ready. Part of a message
// longer than size is a read like any other: the rest comes next.
int sys_read(int handle, unsigned char* buf, int size);

// What sys_write returns when the reader has gone away: whatever it did
// not take, nobody wanted.
enum { sys_reader_gone = -0x7FFFFFFF };

// Writes up to size bytes from buf to handle. Returns the count written,
// which may be less than size but not 0, sys_reader_gone, or minus the
// system's error code when the write failed; a write that takes nothing
// counts as failed: to a file, as the disk being full, and to a device,
// as the device's failure. An interrupted write is
// retried, never reported, and so is one that finds a non-blocking handle
// not yet ready, a pipe with no room yet among them.
int sys_write(int handle, const unsigned char* buf, int size);

// Closes handle, so that the system writes out what it still holds of it
// where it can. Returns 0, or minus the system's error code when that
// failed and bytes written before may be lost.
int sys_close(int handle);

// Whether output to handle is seen as it is written: a terminal, a
// printer, a serial port. The null device is a character device too, but
// nobody sees when bytes reach it: it counts as not one. So does a handle
// that cannot be asked.
bool sys_is_char_device(int handle);

// A short reason for the system's error code, for the one line that says
// what was lost, and how that line ends on this system.
const char* sys_reason(int code);
extern const char sys_line_end[];
