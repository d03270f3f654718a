// An archive file with bytes changed: each four bytes of the input name a place in the
// file (three bytes) and what its byte is XORed with (one). See fuzz/damage.h.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz/damage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fz;
    if (size < 4 || size > 4 * 64) {
        return 0;
    }
    fz::readDamaged([&](const fs::path& db) {
        std::string bytes = slurp(db);
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            const std::size_t at = (std::size_t{data[i]} | std::size_t{data[i + 1]} << 8 |
                                    std::size_t{data[i + 2]} << 16) %
                                   bytes.size();
            bytes[at] = static_cast<char>(bytes[at] ^ data[i + 3]);
        }
        writeFile(db, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    });
    return 0;
}
