# Core tests: the conversion core on byte fixtures built in the tests; no display,
# no toolkit. The allocation tests need a failed request to come back as a failure
# under AddressSanitizer instead of ending the program.
wextil_add_test(tests
  SOURCES
    TestSupport.cpp
    RsStringTest.cpp
    RsFileStreamTest.cpp
    RsContainerTest.cpp
    SerializableTest.cpp
    FourCCStringTest.cpp
    ElementConversionTest.cpp
    ColModelTest.cpp
    VXColFileReaderTest.cpp
    GTACol2FileWriterTest.cpp
  LIBS wextil_core
  PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1")
