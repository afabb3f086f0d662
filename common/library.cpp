// Each JNI library is assembled from the object libraries of its folders; this
// file only gives the shared library target a translation unit of its own.
