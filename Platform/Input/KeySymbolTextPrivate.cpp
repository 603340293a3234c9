#include "Platform/Input/KeySymbolTextPrivate.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace plat {

namespace {

constexpr char16_t kF1Character = 0xF704;

struct SpecialKey
{
    std::uint32_t keysym;
    char16_t character;
};

constexpr SpecialKey kSpecialKeys[] = {
    {XKB_KEY_BackSpace, 0x007F},  {XKB_KEY_KP_Enter, 0x0003},    {XKB_KEY_Up, 0xF700},
    {XKB_KEY_Down, 0xF701},       {XKB_KEY_Left, 0xF702},        {XKB_KEY_Right, 0xF703},
    {XKB_KEY_KP_Up, 0xF700},      {XKB_KEY_KP_Down, 0xF701},     {XKB_KEY_KP_Left, 0xF702},
    {XKB_KEY_KP_Right, 0xF703},   {XKB_KEY_Insert, 0xF727},      {XKB_KEY_KP_Insert, 0xF727},
    {XKB_KEY_Delete, 0xF728},     {XKB_KEY_KP_Delete, 0xF728},   {XKB_KEY_Home, 0xF729},
    {XKB_KEY_KP_Home, 0xF729},    {XKB_KEY_Begin, 0xF72A},       {XKB_KEY_KP_Begin, 0xF72A},
    {XKB_KEY_End, 0xF72B},        {XKB_KEY_KP_End, 0xF72B},      {XKB_KEY_Page_Up, 0xF72C},
    {XKB_KEY_KP_Page_Up, 0xF72C}, {XKB_KEY_Page_Down, 0xF72D},   {XKB_KEY_KP_Page_Down, 0xF72D},
    {XKB_KEY_Print, 0xF72E},      {XKB_KEY_Scroll_Lock, 0xF72F}, {XKB_KEY_Pause, 0xF730},
    {XKB_KEY_Sys_Req, 0xF731},    {XKB_KEY_Break, 0xF732},       {XKB_KEY_Menu, 0xF735},
    {XKB_KEY_Num_Lock, 0xF739},   {XKB_KEY_Clear, 0xF739},       {XKB_KEY_Select, 0xF741},
    {XKB_KEY_Execute, 0xF742},    {XKB_KEY_Undo, 0xF743},        {XKB_KEY_Redo, 0xF744},
    {XKB_KEY_Find, 0xF745},       {XKB_KEY_Help, 0xF746},        {XKB_KEY_Mode_switch, 0xF747},
};

} // namespace

QString KeySymbolTextPrivate::textForKeysym(std::uint32_t keysym, const QByteArray &layoutText)
{
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return QString(QChar(char16_t(kF1Character + (keysym - XKB_KEY_F1))));
    for (const SpecialKey &special : kSpecialKeys) {
        if (special.keysym == keysym)
            return QString(QChar(special.character));
    }
    return QString::fromUtf8(layoutText);
}

} // namespace plat
