#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXCIContext.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtGui/QOpenGLContext>

bool QLXCIContext::refreshCIContext(plat::ErrorPtr *error)
{
    QOpenGLContext *current = QOpenGLContext::currentContext();
    if (current && current == m_lastUsedContext && m_ciContext)
        return true;
    plat::ErrorPtr cause;
    m_ciContext = plat::ImageFilterContext::contextForCurrentGLContext(&cause);
    m_lastUsedContext = m_ciContext ? current : nullptr;
    if (!m_ciContext) {
        ErrorDomain::setErrorCausedBy(error, cause, "Cannot create a CIContext with %@",
                                      QStringLiteral("the current OpenGL context"));
        return false;
    }
    return true;
}
