// driver.exe: starts hexsuf.exe the ways a Windows parent can, which wine
// does not when it starts a program from Linux, and ends with its exit
// status (or 100 and more when the driver itself failed).
//
//   driver.exe WAY HEXSUF.EXE IN OUT
//     copies the file IN to hexsuf.exe's stdin and its stdout to the file
//     OUT; its stderr is the driver's. WAY is one of
//       anonymous    both anonymous pipes (CreatePipe), the input's closed
//                    at its end
//       message      stdin a named pipe in message mode, the input one
//                    message, then the pipe closed
//       empty_message  the same, with an empty message after the first
//                    byte of the input
//       disconnect   stdin a named pipe whose server writes the input,
//                    waits till it is read and disconnects
//       combined     stdout and stderr one handle, the output pipe, read
//                    only once it is full; the child's stdin is then
//                    closed under it, so that its next read fails
//       nowait_in    stdin a pipe in PIPE_NOWAIT mode, the input coming
//                    300 ms late, in pieces
//       nowait_out   stdout a pipe in PIPE_NOWAIT mode, read 300 ms late
//                    and slowly
//       nowait_gone  stdout a pipe in PIPE_NOWAIT mode whose reader takes
//                    the first 10 bytes and closes it; OUT gets those
//       overlapped   stdout the file OUT opened for overlapped writes,
//                    which a plain WriteFile is refused with code 87
//   driver.exe env SIZE HEXSUF.EXE IN OUT
//     the same with anonymous pipes, and an environment block of exactly
//     SIZE bytes as the child sees it: one string of the driver's, with
//     what wine adds to every block (found by starting the driver itself
//     as "driver.exe size", which prints the size of its own block)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "driver: %s: error %lu\n", what, GetLastError());
    std::exit(100);
}

std::string read_file(const char* path)
{
    std::string s;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        fail("cannot open the input");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// A pipe whose one end the child inherits.
struct Pipe {
    HANDLE read = nullptr, write = nullptr;
};

Pipe anonymous_pipe(bool child_reads)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    Pipe p;
    if (!CreatePipe(&p.read, &p.write, &sa, 0))
        fail("CreatePipe");
    SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
    return p;
}

// A named pipe, in message mode or byte mode, which the child reads
// through its client end.
Pipe named_pipe(bool messages)
{
    char name[64];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\hexsuf-test-%lu", GetCurrentProcessId());
    Pipe p;
    DWORD type = messages ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE | PIPE_READMODE_BYTE;
    p.write = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, type | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (p.write == INVALID_HANDLE_VALUE)
        fail("CreateNamedPipe");
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    p.read = CreateFileA(name, GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &sa, OPEN_EXISTING, 0, nullptr);
    if (p.read == INVALID_HANDLE_VALUE)
        fail("opening the client end");
    DWORD mode = messages ? PIPE_READMODE_MESSAGE : PIPE_READMODE_BYTE;
    if (!SetNamedPipeHandleState(p.read, &mode, nullptr, nullptr))
        fail("read mode");
    return p;
}

void set_nowait(HANDLE h, DWORD read_mode)
{
    DWORD mode = read_mode | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(h, &mode, nullptr, nullptr))
        fail("PIPE_NOWAIT");
}

// Writes bytes to h, and fails the driver if that cannot be done; with
// may_fail, gives up quietly instead.
void write_all(HANDLE h, const std::string& bytes, bool may_fail = false)
{
    size_t done = 0;
    if (bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(h, "", 0, &n, nullptr))
            fail("writing an empty message");
    }
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
            if (may_fail)
                return;
            fail("writing the input");
        }
        done += n;
    }
}

struct Feed {
    HANDLE pipe;
    std::string input;
    std::string way;
};

DWORD WINAPI feed(void* arg)
{
    Feed* f = static_cast<Feed*>(arg);
    if (f->way == "nowait_in") {
        Sleep(300);
        for (size_t i = 0; i < f->input.size(); i += 7000) {
            write_all(f->pipe, f->input.substr(i, 7000));
            Sleep(20);
        }
    } else if (f->way == "empty_message") {
        write_all(f->pipe, f->input.substr(0, 1));
        write_all(f->pipe, "");
        write_all(f->pipe, f->input.substr(1));
    } else {
        write_all(f->pipe, f->input, f->way == "combined");
    }
    FlushFileBuffers(f->pipe);  // till the reader has it all: a named pipe's close may drop the rest
    if (f->way == "disconnect")
        DisconnectNamedPipe(f->pipe);
    CloseHandle(f->pipe);
    return 0;
}

// The size of this process's environment block.
size_t own_block_size()
{
    const char* block = GetEnvironmentStringsA();
    const char* p = block;
    while (*p)
        p += std::strlen(p) + 1;
    return static_cast<size_t>(p - block) + 1;
}

// Starts exe with the given environment block ("" for the driver's own)
// and standard handles.
PROCESS_INFORMATION start(const char* exe, const char* arguments, std::string& block, HANDLE in, HANDLE out,
                          HANDLE err = GetStdHandle(STD_ERROR_HANDLE))
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi;
    std::string command = std::string("\"") + exe + "\"" + arguments;
    if (!CreateProcessA(exe, &command[0], nullptr, nullptr, TRUE, 0, block.empty() ? nullptr : &block[0], nullptr,
                        &si, &pi))
        fail("CreateProcess");
    return pi;
}

// What the system adds to an environment block that a child is given.
size_t added_to_block()
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string block("X=a\0\0", 5);
    Pipe out = anonymous_pipe(false);
    PROCESS_INFORMATION pi = start(self, " size", block, nullptr, out.write);
    CloseHandle(out.write);
    char buf[32] = {};
    DWORD n = 0;
    ReadFile(out.read, buf, sizeof buf - 1, &n, nullptr);
    WaitForSingleObject(pi.hProcess, INFINITE);
    return std::strtoul(buf, nullptr, 10) - block.size();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string way = argc > 1 ? argv[1] : "";
    if (way == "size") {
        std::printf("%zu\n", own_block_size());
        return 0;
    }
    bool env = way == "env";
    if (argc != (env ? 6 : 5)) {
        std::fprintf(stderr, "usage: driver.exe WAY HEXSUF.EXE IN OUT, or env SIZE HEXSUF.EXE IN OUT\n");
        return 100;
    }
    const char* exe = argv[env ? 3 : 2];
    const char* in_path = argv[env ? 4 : 3];
    Feed in_feed = {nullptr, read_file(in_path), way};
    const char* out_path = argv[env ? 5 : 4];

    bool named = way == "message" || way == "empty_message" || way == "disconnect";
    Pipe in = named ? named_pipe(way != "disconnect") : anonymous_pipe(true);
    Pipe out = anonymous_pipe(false);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (way == "combined")
        err = out.write;
    if (way == "nowait_in")
        set_nowait(in.read, PIPE_READMODE_BYTE);
    if (way == "nowait_out" || way == "nowait_gone")
        set_nowait(out.write, PIPE_READMODE_BYTE);
    if (way == "overlapped") {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        CloseHandle(out.write);
        out.write = CreateFileA(out_path, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED,
                                nullptr);
        if (out.write == INVALID_HANDLE_VALUE)
            fail("opening the output for overlapped writes");
    }

    std::string block;
    if (env) {
        size_t size = std::strtoul(argv[2], nullptr, 10) - added_to_block();
        block = "X=" + std::string(size - 4, 'a');
        block += '\0';
        block += '\0';
    }

    PROCESS_INFORMATION pi = start(exe, "", block, in.read, out.write, err);
    CloseHandle(in.read);
    CloseHandle(out.write);

    FILE* o = way == "overlapped" ? nullptr : std::fopen(out_path, "wb");
    if (!o && way != "overlapped")
        fail("cannot open the output");
    char buf[4096];
    DWORD n;
    in_feed.pipe = in.write;
    HANDLE feeder = CreateThread(nullptr, 0, feed, &in_feed, 0, nullptr);
    if (!feeder)
        fail("CreateThread");
    if (way == "combined") {
        // Once output has come, the child soon waits to write into its
        // full output pipe (a few KiB, against 200 KB of input): its
        // stdin, which has the value the driver's own had, is closed under
        // it then.
        DWORD waiting = 0;
        while (PeekNamedPipe(out.read, nullptr, 0, nullptr, &waiting, nullptr) && waiting == 0)
            Sleep(10);
        Sleep(300);
        HANDLE gone = nullptr;
        if (!DuplicateHandle(pi.hProcess, in.read, GetCurrentProcess(), &gone, 0, FALSE,
                             DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
            fail("closing the child's stdin");
        CloseHandle(gone);
    }
    if (way == "nowait_out")
        Sleep(300);
    if (way == "nowait_gone") {
        // A byte at a time, so that nothing more is taken from the pipe.
        for (int i = 0; i < 10 && ReadFile(out.read, buf, 1, &n, nullptr) && n > 0; i++)
            std::fwrite(buf, 1, n, o);
        CloseHandle(out.read);
    }
    while (way != "nowait_gone" && ReadFile(out.read, buf, way == "nowait_out" ? 512 : sizeof buf, &n, nullptr) &&
           n > 0) {
        std::fwrite(buf, 1, n, o);
        if (way == "nowait_out")
            Sleep(1);
    }
    if (o)
        std::fclose(o);
    WaitForSingleObject(feeder, INFINITE);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 100;
    GetExitCodeProcess(pi.hProcess, &status);
    return static_cast<int>(status);
}
