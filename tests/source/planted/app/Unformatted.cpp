// A function written in another format than the house's.
int Unformatted(int a)
{
  return a+1;
}
