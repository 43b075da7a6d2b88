# Disk image formats: each format's header parsing through the engine's device.
korvix_fuzzer(fuzz_image_header ImageHeaderFuzz.cpp korvix_images)
# Rescue maps (GNU ddrescue mapfiles) beside disk images.
korvix_fuzzer(fuzz_rescue_map RescueMapFuzz.cpp korvix_storage)
