#pragma once
// The behaviour of the two profile picture frames: the large one of the info screen (the host's photo)
// and the small one of the participants list's host rows. A frame is a blank background picture, a
// group that clips its content, and inside it the picture, which shows a placeholder until setImage
// gives it an address. Once the picture has loaded it is fitted to the frame's square by its shorter
// side, centred, and the part outside the square is clipped.
//
// The layout (ProfileImageLarge.qml, ProfileImage.qml) draws the parts from the properties below and
// reports the picture's load: pictureLoaded(width, height) when it is ready with its natural size,
// pictureResized(width, height) when that size changes, pictureFailed() when it cannot be loaded.

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QString>

class CProfileImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool large READ large WRITE setLarge NOTIFY variantChanged)
    Q_PROPERTY(QString blankSource READ blankSource NOTIFY sourcesChanged)
    Q_PROPERTY(QString pictureSource READ pictureSource NOTIFY sourcesChanged)
    Q_PROPERTY(bool customPicture READ customPicture NOTIFY sourcesChanged)
    Q_PROPERTY(bool pictureVisible READ pictureVisible NOTIFY pictureChanged)
    // The frame's own side (square plus the offset on both sides), the clipping group and the picture
    // inside it, in pixels of the application's density class.
    Q_PROPERTY(double frameSide READ frameSide NOTIFY variantChanged)
    Q_PROPERTY(QRectF groupRect READ groupRect NOTIFY pictureChanged)
    Q_PROPERTY(bool groupClips READ groupClips NOTIFY pictureChanged)
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureChanged)
public:
    // Design sizes (units of the 320-dpi design).
    static constexpr double kLargeSide = 117;
    static constexpr double kLargeOffset = 8;
    static constexpr double kSmallSide = 67;
    static constexpr double kSmallOffset = 6;

    explicit CProfileImage(QQuickItem* parent = nullptr);

    bool large() const { return large_; }
    void setLarge(bool large);

    QString blankSource() const { return blankSource_; }
    QString pictureSource() const { return pictureSource_; }
    bool customPicture() const { return custom_; }
    bool pictureVisible() const { return pictureVisible_; }
    double squareSide() const;
    double offset() const;
    double frameSide() const { return squareSide() + 2 * offset(); }
    QRectF groupRect() const { return groupRect_; }
    bool groupClips() const { return groupClips_; }
    QRectF pictureRect() const { return pictureRect_; }
    bool waitingForLoad() const { return waitLoad_; }
    bool waitingForResize() const { return waitResize_; }

    // Shows the picture at `url` in the frame. Only web addresses (http, https) are taken: the address
    // comes from the meeting's settings and must not make the client read local files.
    Q_INVOKABLE void setImage(const QString& url);

    Q_INVOKABLE void pictureLoaded(double width, double height);
    Q_INVOKABLE void pictureResized(double width, double height);
    Q_INVOKABLE void pictureFailed();

    static bool acceptablePictureUrl(const QString& url);
    // A picture of `natural` size fitted to a square of `side` by its shorter side and centred on it,
    // in the square's coordinates.
    static QRectF fitToSquare(const QSizeF& natural, double side);
    // The placeholder and blank frame pictures for a variant and density class.
    static QString placeholderFor(bool large, int applicationDpi);
    static QString blankFor(bool large, int applicationDpi);

signals:
    void variantChanged();
    void sourcesChanged();
    void pictureChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void resetToPlaceholder();
    void fit(const QSizeF& natural);

    bool large_ = true;
    bool custom_ = false;
    QString blankSource_;
    QString pictureSource_;
    bool pictureVisible_ = true;
    bool waitLoad_ = false;
    bool waitResize_ = false;
    QRectF groupRect_;
    bool groupClips_ = false;
    QRectF pictureRect_;
};
