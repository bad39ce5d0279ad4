// The background is what the parts leave uncovered.
float postProcessAlpha(float alpha)
{
    return 1.0 - alpha;
}
