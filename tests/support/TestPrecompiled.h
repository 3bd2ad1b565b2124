// The Qt and standard headers that nearly every test program reads, compiled once for all of them.
#pragma once

#include <QtWidgets>

#include <functional>
#include <memory>
#include <thread>
