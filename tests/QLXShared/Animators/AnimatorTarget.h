#pragma once
// A target for animator tests: records every value and completion it is sent.
#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <vector>

class AnimatorTarget : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void setLevel(const QVariant &value) { values.push_back(value.toFloat()); }
    Q_INVOKABLE void levelDone() { ++completions; }

    std::vector<float> values;
    int completions = 0;
};
