#pragma once
// The record of one publishing of an encoded movie: when it happened, where
// the result can be found, the end point it went to with its icon, title and
// description, and a copy of the export option used. Archived with keyed
// coding; copied, compared and hashed; offers a label, a detail line and a
// detail colour for a list row.
//
// Threads: a plain value: whoever holds it uses it; copies are independent.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>

class Publication;
using PublicationPtr = std::shared_ptr<Publication>;

class QLXSHAREDMODERN_EXPORT Publication : public plat::Coding
{
public:
    static const QString kArchiveClassName; // "Publication"

    // Everything empty (for decoding).
    Publication();
    ~Publication() override;

    // The date, the key "settings-<date in the medium styles>", the end
    // point's icon, upload title and description, names and publication URL
    // (all empty without an end point) and a copy of the option.
    static PublicationPtr initWithDateAndTime(const QDateTime &dateAndTime, const ExportOptionPtr &exportOptions);
    static PublicationPtr publicationWithDateAndTime(const QDateTime &dateAndTime,
                                                     const ExportOptionPtr &exportOptions);

    // The title (or "Untitled"), with " (<width>x<height>)" of the option.
    QString label() const;
    // The date in the short date and medium time styles.
    QString lowerDetail() const;
    // The dark theme's colour of disabled text.
    QColor lowerDetailTextColour() const;

    bool isEqual(const std::shared_ptr<const Publication> &other) const;
    bool isEqualToPublication(const std::shared_ptr<const Publication> &other) const;
    std::uint64_t hash() const;
    PublicationPtr copy() const;

    const QDateTime &dateAndTime() const { return m_dateAndTime; }
    void setDateAndTime(const QDateTime &date) { m_dateAndTime = date; }
    const QString &persistenceKey() const { return m_persistenceKey; }
    void setPersistenceKey(const QString &key) { m_persistenceKey = key; }
    const QUrl &publicationURL() const { return m_publicationURL; }
    void setPublicationURL(const QUrl &url) { m_publicationURL = url; }
    const QImage &icon() const { return m_icon; }
    void setIcon(const QImage &icon) { m_icon = icon; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    const QString &publicationDescription() const { return m_publicationDescription; }
    void setPublicationDescription(const QString &text) { m_publicationDescription = text; }
    const QString &endPointFactoryName() const { return m_endPointFactoryName; }
    void setEndPointFactoryName(const QString &name) { m_endPointFactoryName = name; }
    const QString &endPointName() const { return m_endPointName; }
    void setEndPointName(const QString &name) { m_endPointName = name; }
    const ExportOptionPtr &exportOption() const { return m_exportOption; }
    void setExportOption(const ExportOptionPtr &option) { m_exportOption = option; }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    QDateTime m_dateAndTime;
    QString m_persistenceKey;
    QUrl m_publicationURL;
    QImage m_icon;
    QString m_title;
    QString m_publicationDescription;
    QString m_endPointFactoryName;
    QString m_endPointName;
    ExportOptionPtr m_exportOption;
};
