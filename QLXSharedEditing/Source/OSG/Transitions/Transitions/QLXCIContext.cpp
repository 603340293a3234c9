#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXCIContext.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

bool QLXCIContext::refreshCIContext(plat::ErrorPtr *error)
{
    // The filter context of the OpenGL context current now (the same object
    // for as long as that context lives).
    plat::ErrorPtr cause;
    const plat::ImageFilterContextPtr current = plat::ImageFilterContext::contextForCurrentGLContext(&cause);
    if (!current) {
        m_ciContext.reset();
        m_lastUsedContext = nullptr;
        ErrorDomain::setErrorCausedBy(error, cause, "Cannot create a CIContext with %@",
                                      QStringLiteral("no current OpenGL context"));
        return false;
    }
    if (current != m_ciContext) {
        m_ciContext = current;
        m_lastUsedContext = current->glContext();
    }
    return true;
}
