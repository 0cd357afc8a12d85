// Any bytes as a store document: parsing never fails hard, and what parses survives a write and a read.
#include "platform/LocalStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto records = platform::LocalStore::parse(bytes);
    if (!records) return 0;
    const QByteArray written = platform::LocalStore::serialize(*records);
    const auto again = platform::LocalStore::parse(written);
    if (!again || platform::LocalStore::serialize(*again) != written) std::abort();
    return 0;
}
