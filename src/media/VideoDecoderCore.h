#pragma once
// Synchronous decoding of FLV video tag bodies into QImages with libavcodec and libswscale. The
// threaded VideoDecoder runs one of these on its worker; tests and tools may use it directly.
//
// Not thread-safe: one thread at a time.

#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

struct AVFrame;

namespace media {

struct DecodedVideoFrame {
    QImage image;           // Format_RGB32, or Format_ARGB32 when the codec carries alpha
    qint64 timestampMs = 0; // presentation time: message timestamp plus the composition offset
};

class VideoDecoderCore {
public:
    enum class Result {
        Decoded,      // zero or more frames came out (a decoder may hold a frame back to reorder)
        Config,       // a sequence header or end of sequence was taken in; no picture
        Ignored,      // an info/command frame or an empty body
        SkippedInter, // an inter frame while waiting for a key frame after an error or at the start
        Error,        // the frame did not decode; inter frames are skipped until the next key frame
        Unsupported,  // a codec this build cannot decode
    };

    struct Stats {
        quint64 packets = 0;
        quint64 frames = 0;
        quint64 skipped = 0;
        quint64 errors = 0;
        quint64 convertedPixels = 0; // pixels converted to RGB (unchanged parts of a picture are not)
    };

    VideoDecoderCore();
    ~VideoDecoderCore();
    VideoDecoderCore(const VideoDecoderCore&) = delete;
    VideoDecoderCore& operator=(const VideoDecoderCore&) = delete;

    // Decodes one tag body. With `convert` false the newest picture is kept unconverted (and `frames`
    // may be null); a later convertHeld() turns it into an image (so a burst converts only the frame
    // that will be shown). A held picture lasts until a newer one comes out, a frame fails or reset().
    Result decode(quint32 timestampMs, QByteArrayView body, std::vector<DecodedVideoFrame>* frames,
                  bool convert = true);
    // Drains pictures the decoder still holds (at the end of a file or sequence).
    void flush(std::vector<DecodedVideoFrame>* frames, bool convert = true);
    // Whether the newest picture sent in (in display order) has not come out yet: the decoder holds
    // it back to reorder, waiting for input that a quiet live stream may not send for minutes.
    bool holdsPictures() const;
    // Brings out every held picture while the stream goes on: the decoder is drained, then the
    // group of pictures since the last key frame is decoded again, unseen, so later frames still
    // find their references. Pictures that already came out do not come out twice. Without the
    // group (too large to keep) decoding waits for the next key frame.
    void drainHeld(std::vector<DecodedVideoFrame>* frames, bool convert = true);
    // The newest picture decoded with `convert` false, converted now; false when there is none.
    bool convertHeld(DecodedVideoFrame* frame);
    bool hasHeldFrame() const;

    // Forgets the codec and any state: the next stream starts fresh, waiting for a key frame.
    void reset();
    // Inter frames are skipped from now until the next key frame (after frames were dropped).
    void requireKeyFrame();

    int codecId() const { return codecId_; }
    bool waitingForKeyFrame() const { return waitForKey_; }
    QString lastError() const { return lastError_; }
    const Stats& stats() const { return stats_; }
    // Whether this build of libavcodec can decode the FLV codec id.
    static bool canDecode(int flvCodecId);

private:
    struct Av;
    bool open(int codecId, QByteArrayView extradata, int sliceThreads = 1);
    Result fail(const QString& message);
    void receiveFrames(std::vector<DecodedVideoFrame>* frames, bool convert, bool* error);
    void keepForReplay(const void* avPacket, bool key);
    void forgetReplay();
    bool replay();
    bool convertFrame(const void* avFrame, DecodedVideoFrame* out);
    struct PoolImage {
        QImage image;
        quint64 picture = 0; // the screen picture it shows (0: none known), or the order it was made in
        // Other codecs: the decoded picture it was converted from, and with which conversion.
        std::shared_ptr<AVFrame> source;
        quint64 sourceGeneration = 0;
    };
    PoolImage* takeImage(int w, int h, QImage::Format format, quint64 wanted);
    void forgetScreenChanges();
    bool convertChanged(const void* avFrame, PoolImage* into);
    void forgetSources();
    void keepSource(const void* avFrame, PoolImage* into);
    bool makeBands(const void* avFrame);
    bool convertChangedRows(const void* avFrame, PoolImage* into);

    std::unique_ptr<Av> av_;
    int codecId_ = 0;
    quint8 vp6Adjust_ = 0;
    QByteArray avcConfig_;
    bool waitForKey_ = true;
    bool threadsChosen_ = false; // the threads for this sequence header are settled
    bool errorReported_ = false;
    QString lastError_;
    Stats stats_;
    std::vector<PoolImage> pool_;
    PoolImage spare_;
    // Screen video: which blocks each of the latest pictures changed, so an image that shows an
    // earlier picture needs only those converted. Pictures are numbered from 1; the list is empty
    // when the changes are not known (a failure, a new size).
    struct ScreenChange {
        quint64 picture = 0;
        std::vector<QRect> blocks;
    };
    std::vector<ScreenChange> screenChanges_;
    quint64 screenPicture_ = 0;
    std::vector<QRect> pendingBlocks_;
    std::vector<QRect> changedRuns_; // scratch for convertChanged
    quint64 convertedPictures_ = 0;
    bool pendingKnown_ = false;
    // Display times: the newest sent in, the newest out, and (after a drain) the newest that must
    // not come out again.
    qint64 newestSentPts_ = -1;
    qint64 newestOutPts_ = -1;
    qint64 dropThroughPts_ = -1;
    bool replayed_ = false;
};

} // namespace media
