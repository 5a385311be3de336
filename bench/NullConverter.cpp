// A converter that exits at once: the cost of the window around each job, with nothing else.
int main() {
    return 0;
}
