#pragma once
// A keyed archive's object graph as text, each reference written out where
// it is made and each dictionary in key order: archives of equal graphs read
// alike whether or not two places hold one object (the archiver writes a
// shared object once and refers to it, so equal graphs of shared and of
// distinct objects differ in their bytes).
#include <QtCore/QByteArray>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace archivetree {

inline void append(plist_t objects, plist_t node, std::string &out, int depth)
{
    if (!node || depth > 200) {
        out += "?";
        return;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        append(objects, plist_array_get_item(objects, static_cast<uint32_t>(uid)), out, depth + 1);
        return;
    }
    case PLIST_DICT: {
        std::map<std::string, plist_t> entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            entries[key] = value;
            std::free(key);
        }
        std::free(it);
        out += "{";
        for (const auto &[key, value] : entries) {
            out += key + "=";
            append(objects, value, out, depth + 1);
            out += ";";
        }
        out += "}";
        return;
    }
    case PLIST_ARRAY:
        out += "[";
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            append(objects, plist_array_get_item(node, i), out, depth + 1);
            out += ",";
        }
        out += "]";
        return;
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        out += "\"" + std::string(text ? text : "") + "\"";
        std::free(text);
        return;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        out += std::to_string(static_cast<int64_t>(value));
        return;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out += std::to_string(value);
        return;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out += value ? "true" : "false";
        return;
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        out += "<" + QByteArray(data, static_cast<qsizetype>(length)).toHex().toStdString() + ">";
        std::free(data);
        return;
    }
    default: out += "#" + std::to_string(static_cast<int>(plist_get_node_type(node))); return;
    }
}

// The graph from the archive's root, or "unreadable".
inline std::string of(const QByteArray &archive)
{
    plist_t root = nullptr;
    plist_from_bin(archive.constData(), static_cast<uint32_t>(archive.size()), &root);
    if (!root)
        return "unreadable";
    std::string out;
    append(plist_dict_get_item(root, "$objects"), plist_dict_get_item(plist_dict_get_item(root, "$top"), "root"), out,
           0);
    plist_free(root);
    return out;
}

} // namespace archivetree
