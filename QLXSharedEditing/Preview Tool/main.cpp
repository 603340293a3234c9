// Makes the transition previews the kinds list shows: for every entry of the
// flat list of kinds, "<name>.png" (a third of the way through) and
// "<name>.mov" (the whole transition in one second), drawn by the kinds' own
// renderers between two sample pictures and encoded by ffmpeg.
//
//   vortiq-kelvane-transition-previews <output folder>
//
// It needs an X display with OpenGL (Xvfb and Mesa do) and ffmpeg on the
// path. The previews in Resources/TransitionPreviews were made with it.
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/TransitionFrameRenderer.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

constexpr int kFrames = 30; // one second at 30 frames a second, both ends included
const QSize kMovieSize(512, 288);
const QSize kStillSize(256, 144);

// A sample picture: a diagonal gradient with a large letter.
QImage samplePicture(const QColor &top, const QColor &bottom, const QString &letter)
{
    QImage picture(kMovieSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kMovieSize.width(), kMovieSize.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(picture.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    for (int i = 0; i < 6; ++i)
        painter.drawEllipse(QPointF(40 + i * 90, 60 + (i % 2) * 170), 34, 34);
    QFont font;
    font.setPixelSize(180);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, letter);
    return picture;
}

bool encodeMovie(const QString &framePattern, const QString &movie)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-framerate"), QString::number(kFrames), QStringLiteral("-i"),
                  framePattern, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("slow"), QStringLiteral("-crf"), QStringLiteral("26"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), movie});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make %s: %s\n", qPrintable(movie),
                     ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make the folder %s\n", argv[1]);
        return 1;
    }
    const QImage from = samplePicture(QColor(32, 86, 170), QColor(12, 30, 70), QStringLiteral("A"));
    const QImage to = samplePicture(QColor(236, 140, 40), QColor(150, 50, 20), QStringLiteral("B"));
    int failures = 0;
    for (const QVariant &item : TransitionFactory::discreteTransitions()) {
        const QVariantMap entry = item.toMap();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QString unique = entry.value(QStringLiteral("uniqueType")).toString();
        const QString name = unique.isEmpty() ? type : unique;
        TransitionFrameRenderer renderer(type, entry.value(QStringLiteral("properties")).toMap(), from, to, kMovieSize);
        plat::ErrorPtr error;
        QTemporaryDir frames;
        bool ok = renderer.isReady(&error) && frames.isValid();
        for (int i = 0; ok && i <= kFrames; ++i) {
            QImage frame;
            ok = renderer.renderAt(double(i) / kFrames, &frame, &error)
                 && frame.save(frames.filePath(QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0'))));
            if (ok && i == kFrames / 3)
                ok = frame.scaled(kStillSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .save(output.filePath(name + QStringLiteral(".png")));
        }
        ok = ok
             && encodeMovie(frames.filePath(QStringLiteral("%03d.png")),
                            output.filePath(name + QStringLiteral(".mov")));
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "%s: no preview (%s)\n", qPrintable(name),
                         error ? qPrintable(error->localizedDescription()) : "see above");
        } else {
            std::printf("%s\n", qPrintable(name));
        }
    }
    return failures ? 1 : 0;
}
