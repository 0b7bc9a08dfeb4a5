#pragma once
// Makes an object the caller owns; without memory it logs which one is missing and gives null, so
// start-up goes on without that part rather than ending.

#include <QDebug>

#include <memory>
#include <new>

#include "app/logcolors.h"

template <typename T>
std::unique_ptr<T> makeOwned(const char *name)
{
    std::unique_ptr<T> object(new (std::nothrow) T());
    if (!object)
        qWarning().noquote() << LogColor::Warning << "can't create" << name;
    return object;
}
