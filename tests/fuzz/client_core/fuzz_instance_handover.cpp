// Feeds arbitrary bytes to the reader of the instance socket (any process of the user can write there).
#include "platform/SingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    QString error;
    const auto result = platform::SingleInstance::decode(bytes, &arguments, &error);
    if (result == platform::SingleInstance::Decode::Done) {
        if (arguments.size() > platform::SingleInstance::MAX_ARGUMENTS) std::abort();
        // what was read travels again unchanged
        QStringList again;
        if (platform::SingleInstance::decode(platform::SingleInstance::encode(arguments), &again, nullptr) !=
                platform::SingleInstance::Decode::Done ||
            again != arguments)
            std::abort();
    }
    if (result == platform::SingleInstance::Decode::Invalid && error.isEmpty()) std::abort();
    if (result == platform::SingleInstance::Decode::NeedMore &&
        size > platform::SingleInstance::MAX_MESSAGE_BYTES + 8)
        std::abort();
    return 0;
}
