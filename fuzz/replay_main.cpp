// Runs a fuzz harness over saved inputs, without libFuzzer: every file named
// on the command line, and every file under every folder named (sorted, so
// runs repeat). A broken check aborts; a clean run exits 0. Folders that do
// not exist count as empty, so a harness without saved crashes replays
// nothing; but the folder after --corpus (the public BMP corpus) must exist
// when TAMRIK_REQUIRE_CORPUS=1 is set.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    const char* require = std::getenv("TAMRIK_REQUIRE_CORPUS");
    const bool corpus_required = require != nullptr && std::strcmp(require, "1") == 0;
    for (int k = 1; k < argc; ++k) {
        const bool corpus = std::strcmp(argv[k], "--corpus") == 0 && k + 1 < argc;
        if (corpus) ++k;
        const fs::path named = argv[k];
        std::error_code error;
        if (corpus && corpus_required && !fs::is_directory(named, error)) {
            std::fprintf(stderr, "%s: BMP corpus not found (required)\n", argv[k]);
            return 1;
        }
        if (fs::is_directory(named, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(named)) {
                const std::string leaf = entry.path().filename().string();
                if (entry.is_regular_file() && leaf[0] != '.' && leaf != "README.md") inputs.push_back(entry.path());
            }
        } else if (fs::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            std::printf("%s: no such file or folder, nothing to replay\n", argv[k]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
            return 1;
        }
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.string().c_str(), bytes.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
