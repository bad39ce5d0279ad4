float postProcessAlpha(float alpha)
{
    return alpha;
}
