// The least a durable save of a find-and-replace can do, as the yardstick for ours: each
// file is read whole into fresh memory, every set is applied in one pass over it (they
// must not interact), the result is written in 1 MiB pieces to a new file beside it,
// flushed to the disk, and renamed over the file. No backup, no check, no encoding.
//   bench-durable-floor SETS-FILE FILE-OR-FOLDER
// The sets file holds "find,replace" lines, as the peers benchmark writes them. With
// FLOOR_LINK_INTO set to a folder, each old file is first given a second name there (the
// least a backup can be), so that what keeping old bytes costs the system shows apart.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Set {
    std::string find;
    std::string replace;
};

std::vector<Set> readSets(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Set> sets;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t comma = line.find(',');
        if (comma != std::string::npos && comma > 0)
            sets.push_back({line.substr(0, comma), line.substr(comma + 1)});
    }
    return sets;
}

std::string readWhole(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY);
    struct stat status {
    };
    fstat(file, &status);
    std::string bytes(size_t(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(file);
    bytes.resize(done);
    return bytes;
}

// One left-to-right pass: at each place, the first set whose find text starts there.
std::string replaceAll(const std::string& text, const std::vector<Set>& sets)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::string_view rest(text);
    if (sets.size() == 1) {
        const std::string_view find(sets[0].find);
        for (size_t at; (at = rest.find(find)) != std::string_view::npos;) {
            out.append(rest.substr(0, at));
            out.append(sets[0].replace);
            rest.remove_prefix(at + find.size());
        }
        out.append(rest);
        return out;
    }
    size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (const Set& set : sets) {
            if (text.compare(i, set.find.size(), set.find) == 0) {
                out.append(set.replace);
                i += set.find.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out.push_back(text[i++]);
    }
    return out;
}

void writeDurably(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".floor";
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    constexpr size_t Piece = size_t(1) << 20;
    for (size_t at = 0; at < bytes.size(); at += Piece) {
        const size_t length = std::min(Piece, bytes.size() - at);
        if (write(file, bytes.data() + at, length) != ssize_t(length))
            std::perror("write");
    }
    fsync(file);
    close(file);
    if (const char* keep = std::getenv("FLOOR_LINK_INTO")) {
        static int kept = 0;
        const std::string name =
            std::string(keep) + "/" + std::to_string(getpid()) + "-" + std::to_string(++kept);
        link(path.c_str(), name.c_str());
    }
    std::rename(temporary.c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-durable-floor SETS-FILE FILE-OR-FOLDER\n");
        return 2;
    }
    const std::vector<Set> sets = readSets(argv[1]);
    std::vector<std::string> paths;
    if (std::filesystem::is_directory(argv[2])) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2]))
            if (entry.is_regular_file())
                paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
    } else {
        paths.emplace_back(argv[2]);
    }
    for (const std::string& path : paths)
        writeDurably(path, replaceAll(readWhole(path), sets));
    return 0;
}
