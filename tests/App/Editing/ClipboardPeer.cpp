// A second X client for the clipboard tests: prints the bytes that the
// clipboard's owner hands out for the type given as the only argument
// (exit 0), or exits 2 when the clipboard offers no such type.
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 1;
    const QString type = QString::fromLocal8Bit(argv[1]);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(type))
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(data->data(type));
    return 0;
}
