#pragma once
// Why the views must redraw: a set of flags naming what changed, whether to
// animate it, where the reason was made, extra information and an optional
// handler run when the reason has been delivered. Posted to the one
// RedrawQueue of the process.
//
// Threads: every property is read and written under the reason's own mutex
// (a leaf: nothing else is called while it is held), so reasons may be read
// from any thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class RedrawReason;
using RedrawReasonPtr = std::shared_ptr<RedrawReason>;

class QLXSHAREDEDITING_EXPORT RedrawReason : public std::enable_shared_from_this<RedrawReason>
{
public:
    using Handler = std::function<void(const RedrawReasonPtr &delivered)>;

    RedrawReason(RedrawFlags flags, bool animated);
    virtual ~RedrawReason();
    RedrawReason(const RedrawReason &) = delete;
    RedrawReason &operator=(const RedrawReason &) = delete;

    static RedrawReasonPtr reasonWithFlags(RedrawFlags flags, bool animated = false);
    static RedrawReasonPtr empty();
    static RedrawReasonPtr trackRelayout();
    // The form every poster uses: its own method, source file and line.
    static RedrawReasonPtr reasonWithFlags(RedrawFlags flags, const char *method, const char *file, int line,
                                           Handler handler = {});
    static RedrawReasonPtr reasonWithFlags(RedrawFlags flags, bool animated, const QString &method, const char *file,
                                           int line, Handler handler = {});
    // "(method in file:line)" with the last path component of the file.
    static QString formatOriginWithMethod(const QString &method, const char *file, int line);

    static RedrawFlags flagsRepresentingTrackRelayout();
    static RedrawFlags flagsRepresentingChangesToTrackHeight();

    RedrawFlags redrawFlags() const;
    void setRedrawFlags(RedrawFlags flags);
    bool animate() const;
    void setAnimate(bool animate);
    std::optional<QString> originatingLocation() const;
    void setOriginatingLocation(std::optional<QString> origin);
    virtual QVariantMap userInfo() const;
    void setUserInfo(QVariantMap userInfo);
    Handler handler() const;
    void setHandler(Handler handler);

    bool isFull() const;
    bool isMoreThanNothing() const;
    bool hasFlags(RedrawFlags mask) const;
    bool hasAnyFlags(RedrawFlags mask) const;
    bool representsTrackRelayoutDueToHeightChange() const;

    // Same class, flags, origin (two missing origins are equal) and
    // animated flag.
    bool isEqual(const RedrawReason &other) const;
    bool isEqualToReason(const RedrawReason &other) const;
    quint64 hash() const;

    // A new reason of the same class with the flags, handler, user info and
    // animated flag; the origin is not carried.
    virtual RedrawReasonPtr copy() const;
    virtual QString description() const;

protected:
    // The description of flags, animated marker and origin.
    QString describe() const;
    void copyBaseInto(RedrawReason &target) const;

    mutable std::mutex m_mutex;

private:
    RedrawFlags m_flags;
    bool m_animate;
    std::optional<QString> m_origin;
    QVariantMap m_userInfo;
    Handler m_handler;
};

// Makes a reason that names the calling function, file and line.
#define QLX_REDRAW_REASON(flags) RedrawReason::reasonWithFlags((flags), __func__, __FILE__, __LINE__)
#define QLX_REDRAW_REASON_WITH_HANDLER(flags, handler)                                                                 \
    RedrawReason::reasonWithFlags((flags), __func__, __FILE__, __LINE__, (handler))
