// The pictures a CImg owns (private to the anatomy view's files).
#pragma once

#include "platform/Picture.h"

#include <memory>
#include <string>

struct ImgPictures {
    std::shared_ptr<CPicture> Insonation;  // private copy: the clip overlay writes into it
    std::shared_ptr<CPicture> Clip;        // "TR-10-Clp.png"
    std::shared_ptr<CPicture> Axial;       // "-Axi.png", may be missing
    std::shared_ptr<CPicture> Design;      // "-Ana.jpg", loaded only for the design dialog
    std::wstring DesignName;
    CMemoryDC Demo;       // 1024 x 1024: the axial panel behind the pulsed-wave demonstration
    CMemoryDC DemoFrame;  // 1024 x 1024: one frame of the demonstration
    bool ClipApplied = false;
};
