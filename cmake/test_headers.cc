// The source kt_test_headers compiles its precompiled header with (cmake/testing.cmake); the
// test executables reuse that header.
