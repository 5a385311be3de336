// A stand-in converter for tests.
//
// Ops mode:  fake_converter --ops OP...   with OP one of
//   emit:HEX    write the bytes (hex) to stdout and flush
//   err:HEX     write the bytes to stderr and flush
//   fill:N:HEX  write N bytes to stdout: the bytes (hex) over and over, the last time cut short
//   flood:HEX   write the bytes to stdout over and over until killed (on Windows with a
//               pause of 5 ms after each 64 KiB)
//   kill        end by a signal that cannot be caught (SIGKILL; on Windows exit code 9)
//   sleep:MS    pause
//   exit:N      exit with code N
//   hang        sleep until killed
//   await:PATH  wait until the file PATH exists (a test opens this gate once it has seen the
//               output so far, so the next bytes surely come in a read of their own); gives up
//               with exit code 98 after a minute
//
// Converter mode (any other arguments): takes "-i file:SRC" and the last argument "file:OUT"
// like FFmpeg does. The source file's text is a list of the same ops; after the ops the output
// file is written ("converted") and the process exits 0. An empty source converts at once.
// A run whose last argument names no file (a loudness measure, "-f null -") writes nothing; in
// a source that holds the word "convert:", the ops before it are the measure's and those after
// it the conversion's.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string StripFilePrefix(const std::string& path) {
    return path.rfind("file:", 0) == 0 ? path.substr(5) : path;
}

// The bytes repeated to about 64 KiB, so that long output goes out in large writes.
std::string RepeatedBlock(const std::string& bytes) {
    std::string block;
    if (bytes.empty()) return block;
    while (block.size() < 65536) block += bytes;
    return block;
}

void RunOp(const std::string& op) {
    if (op.rfind("emit:", 0) == 0) {
        const std::string bytes = FromHex(op.substr(5));
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    } else if (op.rfind("err:", 0) == 0) {
        const std::string bytes = FromHex(op.substr(4));
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    } else if (op.rfind("fill:", 0) == 0) {
        const size_t colon = op.find(':', 5);
        unsigned long long left = std::stoull(op.substr(5, colon - 5));
        const std::string block = RepeatedBlock(FromHex(op.substr(colon + 1)));
        while (left > 0 && !block.empty()) {
            const size_t size = left < block.size() ? static_cast<size_t>(left) : block.size();
            if (std::fwrite(block.data(), 1, size, stdout) != size) std::exit(97);
            left -= size;
        }
        std::fflush(stdout);
    } else if (op.rfind("flood:", 0) == 0) {
        const std::string block = RepeatedBlock(FromHex(op.substr(6)));
        while (!block.empty() &&
               std::fwrite(block.data(), 1, block.size(), stdout) == block.size()) {
            std::fflush(stdout);
#ifdef _WIN32
            // Qt's pipe reader on Windows reads on, inside the reading call and under its lock,
            // for as long as the pipe is never empty: a writer that never pauses holds the
            // reader's thread there, under Wine for minutes. FFmpeg writes a line at a time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
#endif
        }
        std::exit(97);
    } else if (op == "kill") {
        std::fflush(stdout);
#ifdef _WIN32
        std::_Exit(9);
#else
        std::raise(SIGKILL);
#endif
    } else if (op.rfind("sleep:", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(op.substr(6))));
    } else if (op.rfind("exit:", 0) == 0) {
        std::exit(std::stoi(op.substr(5)));
    } else if (op.rfind("await:", 0) == 0) {
        const std::filesystem::path gate(op.substr(6));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(gate)) {
            if (std::chrono::steady_clock::now() > deadline) std::exit(98);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else if (op == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes go out as they are: in text mode the C runtime would write each LF as CRLF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--ops") {
        for (size_t i = 1; i < args.size(); ++i) RunOp(args[i]);
        return 0;
    }
    std::string source, output;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-i") source = StripFilePrefix(args[i + 1]);
    const bool measuring = args.size() > 5 && args.back().rfind("file:", 0) != 0;
    if (args.size() > 5 && !measuring) output = StripFilePrefix(args.back());
    std::ifstream script(source);
    if (!script) return 1;
    std::vector<std::string> ops;
    for (std::string op; script >> op;) ops.push_back(op);
    const auto marker = std::find(ops.begin(), ops.end(), "convert:");
    if (marker != ops.end()) {
        if (measuring)
            ops.erase(marker, ops.end());
        else
            ops.erase(ops.begin(), marker + 1);
    }
    bool wroteOutput = false;
    for (const std::string& op : ops) {
        if (op == "write-output" && !output.empty()) {
            std::ofstream(output) << "partial";
            wroteOutput = true;
            continue;
        }
        RunOp(op);
    }
    if (!output.empty() && !wroteOutput) std::ofstream(output) << "converted";
    return 0;
}
