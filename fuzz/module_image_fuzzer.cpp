// The module file check that runs before the system loader: any bytes, read
// as an ELF shared object and as a Windows DLL, give a verdict without reading
// outside the bytes.
#include "panelhost/module_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int bits : {32, 64}) {
    panelhost::check_module_image({data, size}, panelhost::ImageFormat::Elf, bits);
    panelhost::check_module_image({data, size}, panelhost::ImageFormat::Pe, bits);
  }
  return 0;
}
