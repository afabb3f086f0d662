// A stand-in for the Java runtime's launcher library: JLI_Launch writes the
// values it was called with to the file named by RECORDING_JLI_OUT, one per
// line ("(null)" for a null pointer), and returns RECORDING_JLI_RESULT (7
// when unset), so tests can check the call without starting a Java VM.

#include <jni.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* text(const char* value) { return value ? value : "(null)"; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int JLI_Launch(int argc, char** argv, int jargc, const char** jargv,
                                                                 int appclassc, const char** appclassv,
                                                                 const char* fullversion, const char* dotversion,
                                                                 const char* pname, const char* lname,
                                                                 jboolean javaargs, jboolean cpwildcard, jboolean javaw,
                                                                 jint ergo) {
  const char* out = getenv("RECORDING_JLI_OUT");
  if (FILE* file = out ? fopen(out, "w") : nullptr) {
    fprintf(file, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) fprintf(file, "argv[%d]=%s\n", i, text(argv[i]));
    fprintf(file, "argv[argc]=%s\n", text(argv[argc]));
    fprintf(file, "jargc=%d\njargv=%s\nappclassc=%d\nappclassv=%s\n", jargc, jargv ? "set" : "(null)", appclassc,
            appclassv ? "set" : "(null)");
    fprintf(file, "fullversion=%s\ndotversion=%s\npname=%s\nlname=%s\n", text(fullversion), text(dotversion),
            text(pname), text(lname));
    fprintf(file, "javaargs=%d\ncpwildcard=%d\njavaw=%d\nergo=%d\n", javaargs, cpwildcard, javaw, ergo);
    fclose(file);
  }
  const char* result = getenv("RECORDING_JLI_RESULT");
  return result ? atoi(result) : 7;
}
