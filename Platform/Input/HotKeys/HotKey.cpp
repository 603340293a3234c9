#include "Platform/Input/HotKeys/HotKey.h"

namespace plat {

HotKey::HotKey(QString identifier, KeyCombination combination, Action action)
    : m_identifier(std::move(identifier))
    , m_combination(combination)
    , m_action(std::move(action))
{}

std::shared_ptr<HotKey> HotKey::create(QString identifier, KeyCombination combination, Action action)
{
    return std::make_shared<HotKey>(std::move(identifier), combination, std::move(action));
}

void HotKey::fire() const
{
    if (m_action)
        m_action(*this);
}

} // namespace plat
