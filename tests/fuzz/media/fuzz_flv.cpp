// Hostile FLV bytes: the file reader (header, tags, previous-tag sizes, rewind) and the tag header
// parsers on every body it returns and on the raw input itself.
#include "media/FlvFile.h"
#include "media/FlvTag.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)media::parseAudioTagHeader(bytes);
    (void)media::parseVideoTagHeader(bytes);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    media::FlvReader reader(&buffer, 1 << 20);
    if (!reader.readHeader()) return 0;
    for (int pass = 0; pass < 2; ++pass) {
        media::FlvFileTag tag;
        int tags = 0;
        while (reader.readTag(&tag) == media::FlvReader::Status::Ok && ++tags < 100000) {
            if (tag.type == 8) {
                if (auto h = media::parseAudioTagHeader(tag.body); h && h->headerSize > tag.body.size())
                    __builtin_trap();
            } else if (tag.type == 9) {
                if (auto h = media::parseVideoTagHeader(tag.body); h && h->headerSize > tag.body.size())
                    __builtin_trap();
            }
        }
        if (!reader.rewind()) break;
    }
    return 0;
}
