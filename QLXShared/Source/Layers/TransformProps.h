#pragma once
// The scale, rotation (degrees) and depth values a layer's transform is
// rebuilt from (Layer3DTransformAdditions). One record per layer, kept with
// the layer.
//
// Threads: belongs to the main thread, like its layer.
#include "QLXSharedExport.h"

class QLXSHARED_EXPORT TransformProps
{
public:
    TransformProps();

    float sx() const { return m_sx; }
    void setSx(float v) { m_sx = v; }
    float sy() const { return m_sy; }
    void setSy(float v) { m_sy = v; }
    float sz() const { return m_sz; }
    void setSz(float v) { m_sz = v; }
    float rz() const { return m_rz; }
    void setRz(float v) { m_rz = v; }
    float ry() const { return m_ry; }
    void setRy(float v) { m_ry = v; }
    float rx() const { return m_rx; }
    void setRx(float v) { m_rx = v; }
    float tx() const { return m_tx; }
    void setTx(float v) { m_tx = v; }
    float ty() const { return m_ty; }
    void setTy(float v) { m_ty = v; }
    float depth() const { return m_depth; }
    void setDepth(float v) { m_depth = v; }

private:
    float m_tx = 0;
    float m_ty = 0;
    // The next single-precision value above 1, as layers have always started.
    float m_sx;
    float m_sy = 1.0f;
    float m_sz = 1.0f;
    float m_rx = 0;
    float m_ry = 0;
    float m_rz = 0;
    float m_depth = 0;
};
