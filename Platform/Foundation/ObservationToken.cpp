#include "Platform/Foundation/ObservationToken.h"

#include <utility>

namespace plat {

ObservationToken::ObservationToken(std::shared_ptr<Registration> registration)
    : m_registration(std::move(registration))
{}

ObservationToken::~ObservationToken() { cancel(); }

ObservationToken::ObservationToken(ObservationToken &&other) noexcept
    : m_registration(std::exchange(other.m_registration, nullptr))
{}

ObservationToken &ObservationToken::operator=(ObservationToken &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_registration = std::exchange(other.m_registration, nullptr);
    }
    return *this;
}

void ObservationToken::cancel()
{
    if (auto registration = std::exchange(m_registration, nullptr))
        registration->cancel();
}

bool ObservationToken::isActive() const { return m_registration && m_registration->isActive(); }

} // namespace plat
