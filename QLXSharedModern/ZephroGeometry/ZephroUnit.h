#pragma once
// The unit a scaled geometry value is made from: the given measure is stored
// as it is (sizes truncate it to whole numbers), the other one is derived.
enum class ZephroUnit { Points, Pixels };
