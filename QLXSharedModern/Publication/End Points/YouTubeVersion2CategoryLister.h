#pragma once
// Reads the service's category document (an Atom category list) and answers
// the categories that may be assigned to an upload: each {"description":
// label, "value": term} of a "category" element that holds an "assignable"
// element, in the document's order. Element names are matched without their
// namespace prefixes.
//
// Threads: getCategories() stores the handler on the caller's thread; the
// fetch, the parse and the handler run on a global queue of background
// priority (the receiver moves to the main queue itself).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class QLXSHAREDMODERN_EXPORT YouTubeVersion2CategoryLister
    : public std::enable_shared_from_this<YouTubeVersion2CategoryLister>
{
public:
    using Handler = std::function<void(bool success, const QVariantList &categories, const plat::ErrorPtr &error)>;

    static QUrl documentURL();

    void getCategories(Handler handler);
    // The parse of one document (what the queued work runs after the fetch).
    bool parse(const QByteArray &document);

    QVariantList categories() const { return m_categories; }
    Handler handler() const { return m_handler; }
    QVariantMap mostRecentlyFoundCategoryAttributes() const { return m_mostRecentlyFoundCategoryAttributes; }

private:
    QVariantList m_categories;
    Handler m_handler;
    QVariantMap m_mostRecentlyFoundCategoryAttributes;
};
