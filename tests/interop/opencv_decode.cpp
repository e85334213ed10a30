// opencv_decode: OpenCV's image codecs as an independent BMP reader for the
// interoperability tests. Decodes each IN file with cv::imread, channels
// unchanged, and writes what it got to OUT as a PAM file (GRAYSCALE, RGB or
// RGB_ALPHA, 8 bits a sample, top row first).
//
//   opencv_decode IN OUT [IN OUT ...]
//   opencv_decode --write CHANNELS WIDTH HEIGHT SEED OUT.bmp
//
// Prints one line per pair: "decoded CHANNELS WIDTH HEIGHT" or "refused".
// --write saves random pixels of 1, 3 or 4 channels with cv::imwrite and
// prints "wrote".

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

bool write_pam(const std::string& path, const cv::Mat& image) {
    const int channels = image.channels();
    const char* tuple_type = channels == 1 ? "GRAYSCALE" : channels == 3 ? "RGB" : "RGB_ALPHA";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", image.cols, image.rows,
                 channels, tuple_type);
    std::vector<unsigned char> row(static_cast<std::size_t>(image.cols) * static_cast<std::size_t>(channels));
    bool ok = true;
    for (int y = 0; y < image.rows; ++y) {
        const unsigned char* in = image.ptr<unsigned char>(y);
        std::copy(in, in + row.size(), row.begin());
        // OpenCV keeps blue, green, red (and alpha); PAM wants red first.
        for (std::size_t k = 0; channels >= 3 && k < row.size(); k += static_cast<std::size_t>(channels)) {
            std::swap(row[k], row[k + 2]);
        }
        ok = ok && std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--write") {
        const int channels = std::stoi(argv[2]);
        cv::Mat image(std::stoi(argv[4]), std::stoi(argv[3]), CV_8UC(channels));
        cv::RNG rng(static_cast<std::uint64_t>(std::stoul(argv[5])));
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        const bool wrote = cv::imwrite(argv[6], image);
        std::cout << (wrote ? "wrote" : "error: imwrite failed") << '\n';
        return wrote ? 0 : 1;
    }
    if (argc < 3 || argc % 2 != 1) {
        std::cerr << "usage: opencv_decode IN OUT [IN OUT ...]\n";
        return 2;
    }
    bool ok = true;
    for (int k = 1; k + 1 < argc; k += 2) {
        const cv::Mat image = cv::imread(argv[k], cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            std::cout << "refused\n";
        } else if (image.depth() != CV_8U || !write_pam(argv[k + 1], image)) {
            std::cout << "error: cannot dump " << argv[k] << '\n';
            ok = false;
        } else {
            std::cout << "decoded " << image.channels() << ' ' << image.cols << ' ' << image.rows << '\n';
        }
    }
    return ok ? 0 : 1;
}
